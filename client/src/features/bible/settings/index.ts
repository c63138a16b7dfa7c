/** The world-setting tree (`setting`): the tree of emoji cards, its drafts and the entry dialog.
 * Installing it registers the module, its load repair and the recording of additions in the edit
 * history of this window. The operations below are the one way other features change setting
 * entries. */
import { registerProjectRepair } from '../../../core/model';
import { addDraftOpener, registerModule } from '../../../core/shell';
import { bodyModule } from '../../manuscript/body';
import { openSettingDialog } from './dialog';
import { SettingModule } from './module';
import { setSettingHistory } from './operations';
import { settingsRepair } from './repairs';

export {
  SETTINGS_EVENT, addChildDraft, addSetting, addSettingDraft, moveSetting, promoteSettingDraft, removeSetting, updateSetting,
} from './operations';
export type { SettingInput, SettingPatch } from './operations';
export { openEmojiPicker, EMOJI_CHOICES } from './emoji-picker';
export { openSettingDialog } from './dialog';

let module: SettingModule | null = null;

export function installSettings(): void {
  module ??= new SettingModule();
  const m = module;
  registerProjectRepair(settingsRepair);
  addDraftOpener({ module: 'setting', open: (id) => openSettingDialog({ editId: id }) });
  setSettingHistory((setting) => bodyModule().history.record({ kind: 'settingAdd', setting }));
  registerModule({
    name: 'setting', label: '世界观设定', icon: 'fa-solid fa-earth-asia', place: 'list', order: 30, gated: true, popout: true,
    renderer: {
      render: (view) => m.mount(view),
      leave: () => m.leave(),
    },
  });
}
