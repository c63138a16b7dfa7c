// The induction handler the workbench calls: the texts of an action's buttons, the answer (one
// request, or one per segment of a long selection) and the write-back into the action's module.

import type { InductionAnswer, InductionHandler, InductionProgress } from '../workbench';
import type { AskProgress } from '../pipeline';
import { inductionDisplay } from './clean';
import { ACTIONS, chatLine, DEFAULT_PROMPTS, greeting } from './prompts';
import { segmentedInduction } from './segments';
import { writeInduction } from './write';

const AREA_LABELS: Record<string, string> = { characters: '角色卡', world: '世界观设定', outline: '大纲与细纲', skills: '技能树' };

function progressOf(p: AskProgress): InductionProgress {
  const out: InductionProgress = {
    narrative: p.thinkingView?.narrative,
    sources: p.thinkingView?.sources,
    status: p.thinkingView?.status || p.message || (p.streamPhase === 'thinking' ? '思考中...' : ''),
  };
  if (p.streamPhase === 'answer' && typeof p.streamAnswer === 'string') out.answer = inductionDisplay(p.streamAnswer);
  return out;
}

export const inductionHandler: InductionHandler & { greeting(action: keyof typeof ACTIONS, range: string): string } = {
  prompts: (action, range = '') => ({ chatLine: chatLine(action, range), internalQuestion: DEFAULT_PROMPTS[action] }),
  greeting,
  async answer(req): Promise<InductionAnswer> {
    let segment: Pick<InductionProgress, 'segmentIndex' | 'segmentTotal' | 'segmentLabel'> = {};
    const r = await segmentedInduction({
      question: req.question,
      options: req.options,
      history: req.priorHistory.map((m) => ({ role: m.role, content: m.content })),
      signal: req.signal,
      onSegmentStart: (s) => {
        segment = { segmentIndex: s.index, segmentTotal: s.total, segmentLabel: s.label };
        req.onProgress({ ...segment, status: `正在整理（${s.index}/${s.total}）` });
      },
      onProgress: (p) => req.onProgress({ ...progressOf(p), ...segment }),
    });
    return {
      reply: inductionDisplay(r.displayReply),
      rawReply: r.reply,
      thinkingText: r.thinkingText,
      sources: r.thinkingView.sources ?? '',
      segmented: r.segmented,
      route: String(r.stats.route ?? ''),
      retrievalEntryIds: r.retrievalEntryIds,
      retrievalKinds: r.retrievalKinds,
    };
  },
  async write(req) {
    return writeInduction(req.action, req.rawReply, req.options, {
      onItem: (i) => req.report(i.current, i.total, AREA_LABELS[i.area] ?? '', i.label),
    });
  },
};
