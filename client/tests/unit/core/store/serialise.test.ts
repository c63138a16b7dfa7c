import { describe, expect, it } from 'vitest';
import { createProject } from '../../../../src/core/model';
import { serialiseInSlices } from '../../../../src/core/store/serialise';

describe('sliced serialisation', () => {
  it('gives exactly the text of JSON.stringify, pausing between slices', async () => {
    const project = createProject('长篇') as unknown as Record<string, unknown>;
    project.outlines = Array.from({ length: 50 }, (_, i) => ({ id: `c${i}`, title: `第${i}章`, content: '字'.repeat(500), gone: undefined }));
    project.odd = [undefined, () => 1, 'x'];
    project.skip = undefined;
    const list = [project, null, createProject('短篇')];
    let pauses = 0;
    const text = await serialiseInSlices(list, () => false, 0, async () => { pauses += 1; });
    expect(text).toBe(JSON.stringify(list));
    expect(pauses).toBeGreaterThan(50);
  });

  it('stops at a pause when asked, leaving no text', async () => {
    const project = createProject('长篇') as unknown as Record<string, unknown>;
    project.outlines = Array.from({ length: 10 }, (_, i) => ({ id: `c${i}` }));
    let pauses = 0;
    const text = await serialiseInSlices([project], () => pauses >= 3, 0, async () => { pauses += 1; });
    expect(text).toBeNull();
  });
});
