// Character benchmarks over the cast of characters-cast.mjs (300 characters with profiles of 3,000
// to 10,000 characters, 2,000 relations). Run: npx vitest bench --dir bench characters
// Goal: "一键绑定关系" over every profile under 1 s. (Drawing the module is measured in Chromium by
// characters-bench.mjs.)
import { bench, describe } from 'vitest';
import { createProject, type Project } from '../src/core/model';
import { bindAllRelations } from '../src/features/bible/characters/records';
// @ts-expect-error a plain script shared with the Chromium benchmark
import { benchCast } from './characters-cast.mjs';

function buildCast(): Project {
  const project = createProject('群像书');
  Object.assign(project, benchCast());
  return project;
}

describe('binding relations from every profile', () => {
  const fresh = buildCast();
  const bound = structuredClone(fresh);
  bindAllRelations(bound);
  bench('first run (writes)', () => { bindAllRelations(structuredClone(fresh)); }, { iterations: 3, warmupIterations: 1 });
  bench('later run (nothing new)', () => { bindAllRelations(bound); }, { iterations: 3, warmupIterations: 1 });
});
