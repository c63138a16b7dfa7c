// The cast both character benchmarks use: 300 characters whose profiles run 3,000 to 10,000
// characters (cut from the corpus novels, with mentions of other characters and relation phrases
// mixed in; a few names carry "·" parts), 20 drafts and 2,000 relations. The same cast every run.
import fs from 'node:fs';
import path from 'node:path';

export const CAST = 300;
export const RELATIONS = 2000;
const corpusDir = '/work/shared/corpus';

const SURNAMES = [...'林苏白沈顾陆萧叶秦楚江温谢韩唐宋许方柳云'];
const GIVEN = [...'青瑶风雪墨寒川羽霜宁远若尘烟月岚辰溪澜星野'];
const WORDS = ['师父', '徒弟', '宿敌', '好友', '兄弟', '姐妹', '盟友', '护卫', '恋人', '对手'];

/** { characters, relations } as a project holds them. */
export function benchCast() {
  const corpus = fs.readdirSync(corpusDir).filter((f) => f.endsWith('.txt')).sort()
    .map((f) => fs.readFileSync(path.join(corpusDir, f), 'utf8').replace(/^\uFEFF/, '').replace(/\r\n?/g, '\n')).join('\n');
  let seed = 7;
  const rand = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const pick = (list) => list[Math.floor(rand() * list.length)];

  const unique = new Set();
  while (unique.size < CAST) {
    const n = pick(SURNAMES) + pick(GIVEN) + (rand() < 0.5 ? pick(GIVEN) : '');
    unique.add(rand() < 0.05 ? `艾${n}·${pick(GIVEN)}${pick(GIVEN)}` : n);
  }
  const names = [...unique];
  const profile = (self) => {
    const length = 3000 + Math.floor(rand() * 7000);
    const at = Math.floor(rand() * (corpus.length - length));
    const base = corpus.slice(at, at + length);
    let out = '';
    for (let i = 0; i < base.length; i += 480) {
      out += base.slice(i, i + 480);
      const other = pick(names);
      if (other === self) continue;
      const word = pick(WORDS);
      out += pick([`与${other}是${word}。`, `${other}的${word}也在此处。`, `${other}来了。`, `${other}（${word}）`]);
    }
    return out;
  };
  const characters = names.map((name, i) => ({
    id: `ch${i}`, name, affiliation: '未知', abilities: '未知', description: profile(name), changelog: [],
    x: 300 + (i % 20) * 160, y: 300 + Math.floor(i / 20) * 90, fontSize: 16,
  }));
  for (let i = 0; i < 20; i += 1) characters.push({ ...characters[i], id: `draft${i}`, status: 'draft', description: '' });
  const relations = [];
  for (let i = 0; i < RELATIONS; i += 1) {
    const a = Math.floor(rand() * CAST);
    const b = (a + 1 + Math.floor(rand() * (CAST - 1))) % CAST;
    relations.push({ id: `r${i}`, sourceId: `ch${a}`, targetId: `ch${b}`, label: pick(WORDS) });
  }
  return { characters, relations };
}
