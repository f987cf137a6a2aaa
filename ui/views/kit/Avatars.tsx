import { avatarGradient } from "../../data/helpers";
import { cn } from "./cn";

// The first character of every space-separated piece, upper-cased, at most two.
export function projectInitials(name: string): string {
  return name
    .split(" ")
    .map((piece) => piece.charAt(0))
    .join("")
    .toUpperCase()
    .slice(0, 2);
}

export function chatInitial(name: string): string {
  return name.charAt(0).toUpperCase();
}

export function ProjectAvatar({ name }: { name: string }) {
  return (
    <div
      className={cn(
        "flex h-8 w-8 shrink-0 items-center justify-center rounded-md text-sm font-semibold text-white",
        avatarGradient(name),
      )}
    >
      {projectInitials(name)}
    </div>
  );
}

export function ChatAvatar({ name }: { name: string }) {
  return (
    <div
      className={cn(
        "flex h-6 w-6 shrink-0 items-center justify-center rounded-md text-xs font-semibold text-white",
        avatarGradient(name),
      )}
    >
      {chatInitial(name)}
    </div>
  );
}
