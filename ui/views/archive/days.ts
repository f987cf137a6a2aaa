// Calendar days of the archive's date window, as "YYYY-MM-DD" texts reckoned
// in the user's local time zone; stored UTC time stamps are compared with
// them as instants.

function pad(value: number): string {
  return String(value).padStart(2, "0");
}

function dayText(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

// Local midnight of the day, `offset` days later (earlier when negative).
function dayDate(day: string, offset = 0): Date {
  const [year, month, date] = day.split("-").map(Number);
  return new Date(year, month - 1, date + offset);
}

export function shiftDay(day: string, offset: number): string {
  return dayText(dayDate(day, offset));
}

export function today(): string {
  return dayText(new Date());
}

export function yesterday(): string {
  return shiftDay(today(), -1);
}

export function dayStartMs(day: string): number {
  return dayDate(day).getTime();
}

// The last millisecond of the day (23:59:59.999), also on days that are not
// 24 hours long.
export function dayEndMs(day: string): number {
  return dayDate(day, 1).getTime() - 1;
}

// "Mar 27 - Mar 28, 2025" in US English.
export function dateRangeLabel(from: string, to: string): string {
  const monthDay = (day: string) => dayDate(day).toLocaleDateString(undefined, { month: "short", day: "numeric" });
  return `${monthDay(from)} - ${monthDay(to)}, ${dayDate(to).getFullYear()}`;
}

// The window may reach as far as tomorrow, no further.
export function isNextDisabled(to: string): boolean {
  return to > today();
}
