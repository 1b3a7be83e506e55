interface ImportMetaEnv {
  readonly NEXT_PUBLIC_TEROA_API_BASE_URL?: string;
  readonly NEXT_PUBLIC_TEROA_REALTIME_URL?: string;
  readonly NEXT_PUBLIC_AGENT_CITATION_DEBUG?: string;
  readonly [key: `NEXT_PUBLIC_TEROA_${string}`]: string | undefined;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}

declare module "*.css";
