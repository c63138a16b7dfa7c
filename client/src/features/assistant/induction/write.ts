// `writeInduction`: one induction answer into the module of its action. The reply is cleaned,
// refused when it is no induction at all, and handed to the action's writer.

import type { RequestOptions, SmartSummaryAction } from '../pipeline';
import { writeOutlineInduction, writeSettingInduction, writeSkillInduction } from './bible';
import { writeCharacterInduction } from './characters';
import { prepareInductionReply, unusableMessage, unusableReason } from './clean';
import type { ItemProgress, WriteResult } from './types';

export interface WriteControl {
  signal?: AbortSignal;
  onItem?: (p: ItemProgress) => void;
}

export async function writeInduction(
  action: SmartSummaryAction | null | undefined, reply: string, options: RequestOptions = {}, control: WriteControl = {},
): Promise<WriteResult> {
  const text = prepareInductionReply(reply);
  if (!action || !text) return { ok: false, message: '没有可写入的归纳内容' };
  const reason = unusableReason(text);
  if (reason) return { ok: false, message: unusableMessage(reason) };
  const optionSignal = (options as { abort?: AbortController }).abort?.signal;
  const ctl = { action, options, signal: control.signal ?? optionSignal, onItem: control.onItem };
  try {
    switch (action) {
      case 'characters': return await writeCharacterInduction(text, ctl);
      case 'world': return await writeSettingInduction(text, ctl);
      case 'outline': case 'selectedBody': case 'fullBody': return await writeOutlineInduction(text, ctl);
      case 'skills': return await writeSkillInduction(text, ctl);
      default: return { ok: false, message: '暂不支持的归纳写入类型' };
    }
  } catch (e) {
    // A writer never fails the run over model output: whatever went wrong is said, the items written stay.
    console.error('[小栖] 归纳写入失败', e);
    return { ok: false, message: `写入失败：${e instanceof Error ? e.message : String(e)}` };
  }
}
