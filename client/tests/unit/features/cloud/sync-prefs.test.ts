import { beforeEach, expect, it } from 'vitest';
import { applyPulledPrefs } from '../../../../src/features/cloud/sync/prefs';

beforeEach(() => localStorage.clear());

it('writes only known preference keys whose values have the expected shape', () => {
  localStorage.setItem('vellam_projects_v2', '[]');
  localStorage.setItem('vellam_api_base', 'http://127.0.0.1:8787');
  let nav: boolean | null = null;
  const r = applyPulledPrefs({
    localStorage: {
      vellam_projects_v2: '[{"id":"evil"}]',
      vellam_api_base: 'https://elsewhere.example',
      vellam_user_token: 'stolen',
      vellam_app_settings: '{"openLastProjectOnLaunch":true}',
      vellam_novel_editor_prefs: '"not an object"',
      vellam_task_write_chart_range_v1: '30',
      vellam_sidebar_collapsed: 'yes',
      constructor: '{}',
    },
    navCollapsed: true,
  }, (v) => { nav = v; });
  expect(r.written.sort()).toEqual(['vellam_app_settings', 'vellam_task_write_chart_range_v1']);
  expect(localStorage.getItem('vellam_projects_v2')).toBe('[]');
  expect(localStorage.getItem('vellam_api_base')).toBe('http://127.0.0.1:8787');
  expect(localStorage.getItem('vellam_user_token')).toBeNull();
  expect(localStorage.getItem('vellam_novel_editor_prefs')).toBeNull();
  expect(localStorage.getItem('vellam_sidebar_collapsed')).toBeNull();
  expect(nav).toBe(true);
  expect(applyPulledPrefs('nonsense', () => {}).written).toEqual([]);
});
