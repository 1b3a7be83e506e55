export function shellPermissions(): { allowed: Record<string, string[]>; denied: string[] };
