// Build settings read by the shell (Vite exposes VITE_* variables at build time).
interface ImportMetaEnv {
  readonly VITE_VELLAM_SITE_URL?: string;
  readonly VITE_VELLAM_SERVICE_BASE?: string;
}
