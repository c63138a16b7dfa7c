/**
 * The relation graph: the character tab drawn as a canvas of cards and relation lines. Installing
 * it gives the `character` module its view (after the characters feature registered the module).
 * The draft tool reaches the graph through `relationGraph()`: the drop target of a dragged
 * draft, the marks it draws and the header button it lends.
 */
import { setModuleRenderer } from '../../../core/shell';
import { RelationGraph } from './graph';

export type { DraftToolLink } from './graph';
export { MODULE_TITLE as RELATION_GRAPH_TITLE } from './graph';
export { RECENT_FILTER_KEY } from './view';

let graph: RelationGraph | null = null;

/** The one graph view of this window. */
export function relationGraph(): RelationGraph {
  graph ??= new RelationGraph();
  return graph;
}

export function installRelationGraph(): void {
  const g = relationGraph();
  setModuleRenderer('character', {
    render: (view) => g.mount(view),
    leave: () => g.leave(),
    onExternalChange: () => g.refresh(),
  });
}
