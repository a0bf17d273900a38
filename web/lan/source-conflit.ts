// Kept apart from the queue's conflict rules, which the root loads only once a collaborator's queue is read.
import type { ConflitSync } from '../store/paquet-sync';

/** A conflict of the collaborator's queue (settled through the host), not a package's or the owner's. */
export const estConflitDeFile = (c: Pick<ConflitSync, 'source' | 'enBase'>): boolean => c.source === 'wifi' && c.enBase !== true;
