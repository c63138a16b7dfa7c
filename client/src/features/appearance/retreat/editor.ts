// Retreat mode inside the manuscript editor: the toolbar button `novelFocusBtn` (goal dialog when
// idle, exit when running) and the progress display `novelRetreatHud` below the toolbar. Both are
// body tools for the editor's extension slots; each draws into an element of its own and follows
// the controller, so the editor never needs to re-render for them. Mounting the display again (the
// manuscript view was rebuilt) sets the retreat classes again and refreshes the display.

import { html, render, type TemplateResult } from 'lit-html';
import type { RetreatController } from './controller';
import { openGoalDialog } from './dialog';
import { mountRetreatHud } from './page';
import type { PrefsStorage } from './prefs';
import { retreatButtonView } from './views';

/** The shape of the editor's body tools (structurally the manuscript's `BodyTool`). */
export interface RetreatBodyTool {
  id: string;
  slot: 'toolbarCentre' | 'belowToolbar';
  order?: number;
  render(): TemplateResult;
  mounted(el: HTMLElement): () => void;
}

export interface RetreatEditorOptions {
  /** Inside the desktop host (the dialog's introduction differs). */
  desktop(): boolean;
  storage: PrefsStorage | null;
  /** Where the goal dialog is drawn; created on first use when not given. */
  dialogHost?: () => HTMLElement;
}

export const BUTTON_TOOL_ID = 'retreatButton';
export const HUD_TOOL_ID = 'retreatHud';
const DIALOG_HOST_ID = 'novelRetreatDialogHost';

function defaultDialogHost(): HTMLElement {
  let el = document.getElementById(DIALOG_HOST_ID);
  if (!el) {
    el = document.createElement('div');
    el.id = DIALOG_HOST_ID;
    document.body.append(el);
  }
  return el;
}

/** The two body tools of retreat mode over one controller. */
export function retreatEditorBindings(c: RetreatController, o: RetreatEditorOptions): RetreatBodyTool[] {
  let dialogOpen = false;

  async function onButton(): Promise<void> {
    if (c.isActive()) {
      await c.requestExit();
      return;
    }
    if (dialogOpen) return;
    dialogOpen = true;
    try {
      await openGoalDialog({
        container: (o.dialogHost ?? defaultDialogHost)(),
        desktop: o.desktop(),
        storage: o.storage,
        start: (mode, target) => c.start(mode, target),
      });
    } finally {
      dialogOpen = false;
    }
  }

  const button: RetreatBodyTool = {
    id: BUTTON_TOOL_ID,
    slot: 'toolbarCentre',
    render: () => html`<span class="novel-retreat-btn-host"></span>`,
    mounted(el) {
      const host = el.querySelector<HTMLElement>('.novel-retreat-btn-host') ?? el;
      const draw = () => {
        const v = c.view();
        render(retreatButtonView({ active: v.active, goalMet: Boolean(v.progress?.met) }, () => void onButton()), host);
      };
      draw();
      return c.subscribe(draw);
    },
  };

  const hud: RetreatBodyTool = {
    id: HUD_TOOL_ID,
    slot: 'belowToolbar',
    render: () => html`<div id="novelRetreatHud" class="novel-retreat-hud" role="status" hidden></div>`,
    mounted(el) {
      const host = el.querySelector<HTMLElement>('#novelRetreatHud') ?? el;
      const off = mountRetreatHud(host, c);
      c.reapply();
      return off;
    },
  };

  return [button, hud];
}
