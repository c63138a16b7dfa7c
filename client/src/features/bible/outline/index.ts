/** The outline board (`outline`): columns of card trees that share `outlines` with the manuscript.
 * Installing it registers the module and its repair of stored projects; `outlineBoard` is the way
 * every other feature changes the board. */
import { registerProjectRepair } from '../../../core/model';
import { registerModule } from '../../../core/shell';
import { outlineRepair } from './repairs';
import { OutlineBoardModule } from './view';

export { OUTLINE_BOARD_EVENT, outlineBoard } from './ops';
export type { DeleteColumnResult, DropTarget, NewCardFields } from './ops';

let module: OutlineBoardModule | null = null;

export function installOutline(): void {
  module ??= new OutlineBoardModule();
  const m = module;
  registerProjectRepair(outlineRepair);
  registerModule({
    name: 'outline', label: '大纲与细纲', icon: 'fa-solid fa-list-ol', place: 'list', order: 20, gated: true, popout: true,
    renderer: {
      render: (view) => m.mount(view),
      leave: () => m.leave(),
      onExternalChange: () => m.refresh(),
    },
  });
}
