/** The skill-tree module (`skillTree`): trees of skill nodes laid out and routed by the engine.
 * Installing it registers the module and its repair of older projects. */
import { registerProjectRepair } from '../../../core/model';
import { registerModule } from '../../../core/shell';
import { SkillTreeModule } from './module';
import { skillTreeRepair } from './repairs';

export { SKILL_DRAFTS_EVENT, addSkillDraft, draftTargetTree, listSkillNodes, listSkillTrees, updateSkillNode } from './ops';

let module: SkillTreeModule | null = null;

export function installSkillTree(): void {
  module ??= new SkillTreeModule();
  const m = module;
  registerProjectRepair(skillTreeRepair);
  registerModule({
    name: 'skillTree', label: '技能树', icon: 'fa-solid fa-diagram-project', place: 'list', order: 60,
    gated: true, popout: true,
    renderer: {
      render: (view) => m.mount(view),
      leave: () => m.leave(),
      onExternalChange: () => m.externalChange(),
    },
  });
}
