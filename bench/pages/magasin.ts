// The store as the shipped application runs it: Dexie turns on its debug aids (a console task per
// operation) for pages served from localhost or 127.0.0.1, which the application's own scheme is not.
import Dexie from 'dexie';
import '../../e2e/pages/magasin';

Dexie.debug = false;
