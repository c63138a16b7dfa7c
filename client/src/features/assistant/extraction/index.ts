/**
 * Chapter extraction (智能归纳 in the editor head): the open chapter is analysed in one request and
 * its characters, settings, outline and detail cards, relations and locations are written into the
 * story bible at once, followed by a report. Installing it adds the editor-head button.
 */
import { html } from 'lit-html';
import { onLeaveWorkspace } from '../../../core/shell';
import { registerBodyTool } from '../../manuscript/body';
import { closeExtractionDialog, runChapterExtraction } from './run';
import './extraction.css';

export { applyExtraction, CARD_SOURCE, DETAIL_COLUMN, MAIN_COLUMN } from './apply';
export type { ExtractionReport } from './apply';
export { applyCharacterStep, EXTRACT_SOURCE, SUMMARY_SOURCE, freePoint } from './characters';
export type { CharacterStepOptions, CharacterStepReport, ChapterRef } from './characters';
export { firstJsonObject, dropTrailingCommas, parseExtractionReply, MSG_BAD_JSON, MSG_NO_JSON } from './data';
export type { ExtractionData } from './data';
export { settingSystemKind, matchSetting, titleMatchScore } from './setting-rules';
export type { SystemKind } from './setting-rules';
export { addFeedLine, newProgress, progressBlock, ProgressAnimation, PROGRESS_STEPS } from './progress';
export type { ProgressState } from './progress';
export { closeExtractionDialog, runChapterExtraction };

let installed = false;

export function installChapterExtraction(): void {
  if (installed) return;
  installed = true;
  onLeaveWorkspace(() => closeExtractionDialog());
  registerBodyTool({
    id: 'chapterExtraction',
    slot: 'editorHead',
    order: 30,
    render: (ctx) => html`<button type="button" class="novel-toolbar-btn" id="headExtractBtn" title="AI 分析本章，提取角色、设定、大纲与地标"
      ?disabled=${!ctx.chapterId} @click=${() => void runChapterExtraction()}>
      <i class="fa-solid fa-brain" aria-hidden="true"></i><span>智能归纳</span></button>`,
  });
}
