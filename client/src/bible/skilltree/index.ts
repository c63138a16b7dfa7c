/** Registers the skill-tree module (`skillTree`) with the shell. */
import { registerModule } from '../../core/shell';
import { SkillTreeModule } from './module';

let module: SkillTreeModule | null = null;

export function installSkillTree(): void {
  module ??= new SkillTreeModule();
  const m = module;
  registerModule('skillTree', {
    render: (view) => m.mount(view),
    leave: () => m.leave(),
    onExternalChange: () => m.externalChange(),
  });
}
