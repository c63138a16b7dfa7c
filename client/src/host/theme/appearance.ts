// Appearance of the application in one call for the feature list: the theme and retreat mode.

import { installRetreat } from '../retreat/install';
import { installTheme } from './install';

export function installAppearance(): void {
  installTheme();
  installRetreat();
}
