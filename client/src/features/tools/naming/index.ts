/**
 * The naming tool (快速取名): a floating form that asks the assistant for ten names of a kind and
 * style and copies one with a click. It writes nothing into the project. Installing it adds the
 * 起名 button to the editor head; `openNamingTool` opens it from elsewhere (the sandbox's card).
 */
import { onLeaveWorkspace, pageParams } from '../../../core/shell';
import { registerBodyTool } from '../../manuscript/body';
import { aiHeadButton } from '../correction';
import { NamingWindow } from './window';

export { namesFromReply, namingMessage, SURNAMES } from './names';

let win: NamingWindow | null = null;
const namingWindow = () => (win ??= new NamingWindow());

/** Opens the naming window below `anchor` (nothing while the 起名 switch is off, which is said). */
export function openNamingTool(anchor: HTMLElement): void {
  namingWindow().open(anchor);
}

export function installNamingTool(): void {
  if (pageParams().role.kind !== 'main') return;
  onLeaveWorkspace(() => win?.close());
  registerBodyTool({
    id: 'namingTool',
    slot: 'editorHead',
    order: 10,
    render: () => aiHeadButton({
      id: 'headNamingBtn', feature: 'ai.naming', title: '快速取名', icon: 'fa-solid fa-signature', label: '起名',
      run: (button) => openNamingTool(button),
    }),
  });
}
