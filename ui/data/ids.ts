// Row ids: UUID version 7. uuid's v7() without options keeps its own state so
// that every id of the run sorts after the ones before it, also within one
// millisecond and when the clock steps back; any option would turn that off.
import { v7 } from "uuid";

export function newId(): string {
  return v7();
}
