// The files attached to a text field, one wrapping chip each: the name, the
// path as tooltip, and a remove button that drops every entry with that id.
import { Paperclip, X } from "lucide-react";
import { cn } from "../kit/cn";

export interface ChipEntry {
  id: string;
  name: string;
  path: string;
}

interface AttachmentChipsProps {
  files: ChipEntry[];
  onRemove: (id: string) => void;
  className?: string;
  chipClassName?: string;
}

export function withoutEntry<T extends { id: string }>(files: T[], id: string): T[] {
  return files.filter((file) => file.id !== id);
}

export function AttachmentChips({ files, onRemove, className, chipClassName }: AttachmentChipsProps) {
  if (files.length === 0) return null;
  return (
    <div className={cn("flex flex-wrap gap-2", className)}>
      {files.map((file, index) => (
        <div
          key={`${file.id}-${index}`}
          title={file.path}
          className={cn("flex max-w-full items-center gap-1 rounded-full px-2 py-1 text-xs", chipClassName)}
        >
          <Paperclip className="h-3 w-3 shrink-0" />
          <span className="min-w-0 truncate">{file.name}</span>
          <button
            type="button"
            title={`Remove ${file.path}`}
            className="shrink-0 rounded-full p-0.5 hover:bg-black/10"
            onClick={() => onRemove(file.id)}
          >
            <X className="h-3 w-3" />
          </button>
        </div>
      ))}
    </div>
  );
}
