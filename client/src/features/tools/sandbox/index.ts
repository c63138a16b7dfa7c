/**
 * The sandbox board (`sandbox`, 沙盒工作台): a free board of small cards that show parts of the
 * open project or offer quick tools, with preset and custom templates. The tab is there only
 * while the service's switch is on and the machine is online (the shell hides it and leaves it
 * otherwise). The arrangement is a preference of this installation, kept under `vellam_sandbox`.
 */
import { registerModule } from '../../../core/shell';
import { openNamingTool } from '../naming';
import { SandboxBoard } from './board';

export { SANDBOX_KEY } from './state';

let board: SandboxBoard | null = null;

/** `openNaming` opens the naming tool below the naming card's button. */
export function installSandbox(openNaming: (anchor: HTMLElement) => void = openNamingTool): void {
  board ??= new SandboxBoard(openNaming);
  const b = board;
  registerModule({
    name: 'sandbox', label: '沙盒', icon: 'fa-solid fa-flask', place: 'list', order: 90, gated: true, gateDefault: false,
    offlineMessage: '沙盒工作台需联网后使用，请检查网络连接。',
    renderer: {
      render: (view) => b.mount(view),
      leave: () => b.leave(),
      // the cards keep what they read when they were built; another window's edits wait for the next opening
      onExternalChange: () => undefined,
    },
  });
}
