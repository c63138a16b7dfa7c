import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { addNavigationGuard, onFlushEdits, setFeatureGateSource, type NavigationGuard } from '../../../../src/core/shell/contributions';
import { isDialogOpen, showAlert } from '../../../../src/core/shell/dialogs';
import { switchModule } from '../../../../src/core/shell/navigation';
import { registerModule, setModuleRenderer } from '../../../../src/core/shell/modules';
import { getCurrentModule, setCurrentModule } from '../../../../src/core/shell/screens';
import { registerSettingsModule } from '../../../../src/core/shell/settings-screen';
import { showToast } from '../../../../src/core/shell/toast';
import { installComingModules } from '../../../../src/features/coming-modules';
import { MSG_RETREAT_BLOCKS_SWITCH, retreatGuard } from '../../../../src/features/appearance/retreat';

const main = () => document.getElementById('mainContent')!;
const dialogText = () => document.querySelector('#vellamAppDialog .vellam-app-dialog__message')?.textContent;
const toastText = () => document.getElementById('vellamAppToast')?.textContent;

/** Starts a switch that shows an alert, reads the alert, dismisses it and returns the switch result. */
async function switchExpectingAlert(target: Parameters<typeof switchModule>[0]) {
  const p = switchModule(target);
  await vi.waitFor(() => expect(isDialogOpen()).toBe(true));
  const text = dialogText();
  document.querySelector<HTMLButtonElement>('#vellamAppDialog .vellam-app-dialog__ok')!.click();
  return { result: await p, text };
}

const removals: (() => void)[] = [];
const guard = (g: NavigationGuard) => removals.push(addNavigationGuard(g));

/** The write lock the assistant adds while it writes into the project: it keeps the writer where the writing shows. */
function assistantWriteLock(label: string, targetModule: string): NavigationGuard {
  return {
    beforeSwitch(to, from) {
      if (from === 'aiAssistant' && to !== 'aiAssistant') {
        showToast(`${label}，请等待完成后再切换模块`);
        return false;
      }
      if (to === targetModule) {
        showToast(`${label}，请稍候`);
        return false;
      }
      return true;
    },
  };
}

beforeAll(() => {
  installComingModules();
  registerModule({ name: 'novelBody', label: '小说正文', icon: 'fa-solid fa-book-open', place: 'list', order: 10, gated: true, scroll: true });
  registerModule({ name: 'skillTree', label: '技能树', icon: 'fa-solid fa-diagram-project', place: 'list', order: 60, gated: true, popout: true });
  registerModule({ name: 'map', label: '疆域地图', icon: 'fa-solid fa-map-location-dot', place: 'list', order: 40, gated: true, popout: true });
  registerModule({ name: 'outline', label: '大纲与细纲', icon: 'fa-solid fa-list-ol', place: 'list', order: 20, gated: true, popout: true });
  registerModule({ name: 'character', label: '角色卡', icon: 'fa-solid fa-id-card', place: 'list', order: 50, gated: true, popout: true });
  registerSettingsModule();
});

beforeEach(() => {
  document.body.innerHTML = '<div id="appContainer"><nav id="sidebarNav"></nav></div><main id="mainContent"></main>';
  setCurrentModule('novelBody');
});

afterEach(() => {
  for (const remove of removals.splice(0)) remove();
  setFeatureGateSource(undefined);
  setModuleRenderer('novelBody', undefined);
  setCurrentModule(null);
});

describe('switchModule', () => {
  it('renders a module that is not built yet as a quiet empty state, and a registered one by itself', async () => {
    expect(await switchModule('skillTree')).toBe(true);
    expect(main().querySelector('.module-empty__title')?.textContent).toBe('技能树');
    expect(main().classList.contains('main-content--clip')).toBe(true);
    setModuleRenderer('outline', { render: (el) => { el.textContent = '大纲看板'; } });
    await switchModule('outline');
    expect(main().textContent).toBe('大纲看板');
    expect(getCurrentModule()).toBe('outline');
  });

  it('flushes the editor and runs the module leave when the body is left', async () => {
    const steps: string[] = [];
    setModuleRenderer('novelBody', { render: () => {}, leave: () => steps.push('leave') });
    removals.push(onFlushEdits(() => steps.push('flush')));
    await switchModule('map');
    expect(steps).toEqual(['leave', 'flush']);
  });

  it('refuses a module whose feature switch is off, naming it by the switch label', async () => {
    setFeatureGateSource((m) => (m === 'map' ? { enabled: false, label: '疆域地图' } : { enabled: true }));
    const { result, text } = await switchExpectingAlert('map');
    expect(result).toBe(false);
    expect(text).toBe('「疆域地图」暂未开放，请稍后再试。');
    expect(getCurrentModule()).toBe('novelBody');
  });

  it('keeps the module while the assistant writes into the project', async () => {
    guard(assistantWriteLock('小栖正在写入角色卡', 'character'));
    expect(await switchModule('character')).toBe(false);
    expect(toastText()).toBe('小栖正在写入角色卡，请稍候');
    setCurrentModule('aiAssistant');
    expect(await switchModule('outline')).toBe(false);
    expect(toastText()).toBe('小栖正在写入角色卡，请等待完成后再切换模块');
    expect(getCurrentModule()).toBe('aiAssistant');
  });

  it('refuses to leave the body during retreat until the goal is met, then ends retreat', async () => {
    let goal = false;
    const end = vi.fn();
    guard(retreatGuard({ isActive: () => true, goalReached: () => goal, end }, {
      alert: (message) => showAlert(message).then(() => undefined),
      confirm: async () => false,
    }));
    const refused = await switchExpectingAlert('outline');
    expect(refused).toEqual({ result: false, text: MSG_RETREAT_BLOCKS_SWITCH });
    expect(await switchModule('novelBody')).toBe(true);
    goal = true;
    expect(await switchModule('outline')).toBe(true);
    expect(end).toHaveBeenCalledTimes(1);
    expect(getCurrentModule()).toBe('outline');
  });

  it('opens the settings screen on the general pane', async () => {
    localStorage.setItem('vellam_settings_pane', 'about');
    await switchModule('aiSettings');
    expect(main().querySelector('.settings-pane')?.getAttribute('data-pane')).toBe('general');
    main().querySelector<HTMLButtonElement>('[data-pane="storage"]')!.click();
    expect(localStorage.getItem('vellam_settings_pane')).toBe('storage');
    expect(main().querySelector('#settingsClearCache')).not.toBeNull();
  });
});
