import { Archive, ChevronDown, ChevronUp, Pencil } from "lucide-react";
import { useState } from "react";
import { Button } from "../kit/Button";
import { Collapse } from "../kit/Collapse";

export interface ChatHeaderProps {
  name: string;
  systemMessage: string;
  onEdit: () => void;
  onShowArchive: () => void;
}

export function ChatHeader({ name, systemMessage, onEdit, onShowArchive }: ChatHeaderProps) {
  const [open, setOpen] = useState(false);
  return (
    <div className="mx-auto mt-4 w-full max-w-4xl px-8 xl:max-w-6xl">
      <div className="glass rounded-lg p-4">
        <div className="flex items-center gap-2">
          {/* Cut short in a narrow window; the tooltip shows it whole. */}
          <h2 className="min-w-0 truncate text-lg font-semibold" title={name}>
            {name}
          </h2>
          <Button variant="ghost" size="icon" aria-label="Edit Chat" className="shrink-0" onClick={onEdit}>
            <Pencil className="h-4 w-4" />
          </Button>
          <div className="ml-auto flex shrink-0 items-center gap-2">
            <Button variant="outline" size="icon" aria-label="System message" onClick={() => setOpen(!open)}>
              {open ? <ChevronUp className="h-4 w-4" /> : <ChevronDown className="h-4 w-4" />}
            </Button>
            <Button variant="outline" onClick={onShowArchive}>
              <Archive className="h-4 w-4" />
              Open Archive
            </Button>
          </div>
        </div>
        <Collapse open={open} seconds={0.3} className="overflow-hidden">
          <div className="glass mt-3 whitespace-pre-wrap rounded-md p-3 text-sm wrap-anywhere">{systemMessage}</div>
        </Collapse>
      </div>
    </div>
  );
}
