/**
 * The character-draft tool: the drafts waiting for review in their own window, placed on the
 * relation graph, bound to a card and merged into it, or deleted. Installing it starts the tool
 * page in the tool window, and elsewhere the side that answers the tool and lends the graph its
 * "待编辑角色" button.
 */
import { pageParams, setToolWindowView } from '../../../core/shell';
import { DraftToolHost } from './host';
import { DraftToolWindow } from './tool';

export { CHANNEL as CHAR_DRAFT_CHANNEL } from './protocol';

let host: DraftToolHost | null = null;

export function installCharDraftTool(): void {
  if (pageParams().role.kind === 'char-draft') {
    const tool = new DraftToolWindow();
    setToolWindowView('char-draft', { render: (root, projectId) => tool.render(root, projectId) });
    return;
  }
  host ??= new DraftToolHost();
  host.start();
}
