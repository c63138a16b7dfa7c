/**
 * The correction tool (标点与病句纠错): the open chapter proofread by the AI service, the findings
 * as cards in a tool window of their own, located in the text and fixed one by one as undoable
 * edits, kept per chapter until recomputed, and each run noted in a log. Installing it draws the
 * tool in the tool window, and in the main window adds the 纠错 button to the editor head.
 */
import { onLeaveWorkspace, pageParams, registerCache, setToolWindowView } from '../../../core/shell';
import { bodyModule, registerBodyTool } from '../../manuscript/body';
import { aiHeadButton } from './head-button';
import { CorrectionHost } from './host';
import { CorrectionToolWindow } from './tool';

export { firstBalanced, dropTrailingCommas } from './json-scan';
export { aiHeadButton } from './head-button';

let host: CorrectionHost | null = null;

export function installCorrectionTool(): void {
  const role = pageParams().role.kind;
  if (role === 'correct') {
    const tool = new CorrectionToolWindow();
    setToolWindowView('correct', { render: (root, projectId) => tool.render(root, projectId) });
    return;
  }
  if (role !== 'main') return;
  const h = (host ??= new CorrectionHost());
  h.start();
  registerCache('纠错结果', () => h.clearCache());
  onLeaveWorkspace(() => h.workspaceLeft());
  registerBodyTool({
    id: 'correctionTool',
    slot: 'editorHead',
    order: 20,
    render: () => aiHeadButton({
      id: 'headCorrectBtn', feature: 'ai.correct', title: '标点与病句纠错', icon: 'fa-solid fa-spell-check', label: '纠错',
      run: () => void h.openTool(),
    }),
    mounted: (_el, ctx) => {
      h.chapterShown(ctx.chapterId);
      // Drawn again, the module mounts its tools at once; left, it is no longer shown.
      return () => setTimeout(() => { if (!bodyModule().shown()) h.bodyLeft(); }, 0);
    },
  });
}
