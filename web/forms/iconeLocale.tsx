// Kept for code written before the application's icon function existed; new code imports
// `imageIcone` from the shell.
export { imageIcone as imageIconeLocale } from '../shell/icones';
