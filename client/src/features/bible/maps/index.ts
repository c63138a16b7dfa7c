/**
 * Maps and locations (`map`): several maps with base images or blank parchment, landmarks with
 * their label styles, drafts waiting to be placed, the coordinate grid and the unit scale.
 * Installing it registers the module and its load repair, records dialog additions in the edit
 * history, and exports the operations every other feature uses to change maps and landmarks.
 */
import { registerProjectRepair } from '../../../core/model';
import { onLeaveWorkspace, registerModule } from '../../../core/shell';
import { bodyModule } from '../../manuscript/body';
import { MapModule } from './module';
import { mapsRepair } from './repairs';
import { setAdditionRecorder } from './ops';

export {
  LOCATIONS_EVENT, addDraftLocation, addLocation, addMap, clearBaseImage, currentMapRecord, findLocation, mapLabel, mapsOf,
  moveLocation, placeDraft, removeLocation, removeMap, renameMap, setBaseImage, setCoordScale, setLocationStyle, storeView,
  switchMap, updateLocation,
} from './ops';
export type { LocationInput } from './ops';

let module: MapModule | null = null;

export function installMaps(): void {
  module ??= new MapModule();
  const m = module;
  registerProjectRepair(mapsRepair);
  setAdditionRecorder((loc) => bodyModule().history.record({ kind: 'locationAdd', loc }));
  onLeaveWorkspace(() => m.forgetView());
  registerModule({
    name: 'map', label: '疆域地图', icon: 'fa-solid fa-map-location-dot', place: 'list', order: 40, gated: true, popout: true,
    renderer: {
      render: (view) => m.mount(view),
      leave: () => m.leave(),
      onExternalChange: () => m.externalChange(),
    },
  });
}
