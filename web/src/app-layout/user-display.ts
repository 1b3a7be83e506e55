// How the frame names the signed-in user.
export interface FrameUser {
  id?: string;
  name?: string | null;
  email?: string | null;
  teroaId?: string | null;
  locale?: string | null;
  avatarUrl?: string | null;
}

export function userInitials(name: string): string {
  return Array.from(name.replace(/\s+/g, "")).slice(0, 2).join("").toUpperCase();
}

// The line under the name: the e-mail, else the public handle, else null for the generic text.
export function userSecondaryLine(user: FrameUser): string | null {
  if (user.email) return user.email;
  if (user.teroaId) return `@${user.teroaId}`;
  return null;
}
