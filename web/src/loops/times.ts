// The time texts the loops write: UTC with milliseconds ("…Z"), and the local calendar day.
export function utcNowText(now = Date.now()): string {
  return new Date(now).toISOString();
}

export function localDateText(now = Date.now()): string {
  const date = new Date(now);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}
