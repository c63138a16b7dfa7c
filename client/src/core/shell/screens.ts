// The two main screens (project manager, workspace) and the module that is current.

import { scheduleLayoutPass } from '../../platform/layout';

let currentModule: string | null = null;

export function getCurrentModule(): string | null {
  return currentModule;
}

export function setCurrentModule(name: string | null): void {
  currentModule = name;
}

const byId = (id: string) => document.getElementById(id);

export function isProjectManagerShown(): boolean {
  const el = byId('projectManager');
  return !!el && !el.hidden;
}

export function isWorkspaceShown(): boolean {
  const el = byId('appContainer');
  return !!el && !el.hidden;
}

export function showProjectManagerScreen(): void {
  const pm = byId('projectManager');
  const app = byId('appContainer');
  if (app) app.hidden = true;
  if (pm) pm.hidden = false;
  document.body.dataset.screen = 'projects';
  scheduleLayoutPass();
}

export function showWorkspaceScreen(): void {
  const pm = byId('projectManager');
  const app = byId('appContainer');
  if (pm) pm.hidden = true;
  if (app) app.hidden = false;
  document.body.dataset.screen = 'workspace';
  scheduleLayoutPass();
}
