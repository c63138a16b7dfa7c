// Showing a stored cover on a card once its image has loaded: a baked cover (or one without a
// placement) fills the box; otherwise the placement, re-based to the cover frame, positions the
// image. A placement left on an 880×1040 image is dropped, and a re-based one is stored; both are
// saved without stamping the project.

import type { Project } from '../../../core/model';
import { store } from '../../../core/store';
import { BAKED_H, BAKED_W, boxPlacement, readPlacement, rebase, samePlacement } from './cover-geometry';

function fill(img: HTMLImageElement): void {
  img.classList.remove('is-placed', 'is-pending');
  img.style.left = img.style.top = img.style.width = '';
}

export function placeCardCover(img: HTMLImageElement, project: Project): void {
  const size = { w: img.naturalWidth, h: img.naturalHeight };
  if (!size.w || !size.h) return;
  const stored = readPlacement(project.coverTransform);
  if (stored && size.w === BAKED_W && size.h === BAKED_H) {
    project.coverTransform = null;
    store.saveProjects();
  }
  if (!stored || project.coverTransform === null) {
    fill(img);
    return;
  }
  const placement = rebase(stored, size);
  if (!samePlacement(placement, project.coverTransform)) {
    project.coverTransform = placement;
    store.saveProjects();
  }
  const box = boxPlacement(placement, size);
  img.style.left = box.left;
  img.style.top = box.top;
  img.style.width = box.width;
  img.classList.add('is-placed');
  img.classList.remove('is-pending');
}

/** Applies the placements of every card image in `grid` (now for loaded ones, on load for the rest). */
export function placeCardCovers(grid: HTMLElement, projectById: (id: string) => Project | undefined): void {
  for (const img of grid.querySelectorAll<HTMLImageElement>('img.project-card__cover-img')) {
    const id = img.closest<HTMLElement>('[data-project-id]')?.dataset.projectId;
    const project = id ? projectById(id) : undefined;
    if (!project) continue;
    if (img.complete && img.naturalWidth > 0) placeCardCover(img, project);
    else img.addEventListener('load', () => placeCardCover(img, project), { once: true });
  }
}
