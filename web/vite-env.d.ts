/// <reference types="vite/client" />

/** hash-wasm's SHA-256 WebAssembly module (vite.config.ts, moduleSha256Wasm). */
declare module 'virtual:sha256-wasm' {
  /** The module's bytes in base64. */
  export const base64: string;
  /** The package's short hash of the module. */
  export const empreinte: string;
}
