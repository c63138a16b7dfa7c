/**
 * Record shapes of the manuscript: highlighter marks, plus the project model's records under
 * the names this folder uses.
 */

export type MarkerColor = 'yellow' | 'green' | 'pink' | 'cyan';

/** A highlighter mark: UTF-16 offsets into the chapter's `content`, 0 <= start < end. */
export interface Marker {
  start: number;
  end: number;
  colorKey: MarkerColor;
}

export type { OutlineItem as OutlineEntry, Volume, OutlineColumn, Project as ManuscriptProject } from '../../../core/model';

export { DEFAULT_VOLUME_ID as VOL_BODY } from '../../../core/model';
