// The project model: record types, defaults, identifiers, repairs and text helpers.
// Pure functions only: no DOM, no storage.

export * from './types';
export * from './ids';
export * from './defaults';
export * from './entries';
export * from './text';
export * from './repairs';
export * from './shape';
export * from './maps';
export * from './image-addresses';
