import { Archive, ChevronDown, ChevronUp, Pencil } from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { useState } from "react";
import { Button } from "../kit/Button";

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
          <h2 className="text-lg font-semibold">{name}</h2>
          <Button variant="ghost" size="icon" aria-label="Edit Chat" onClick={onEdit}>
            <Pencil className="h-4 w-4" />
          </Button>
          <div className="ml-auto flex items-center gap-2">
            <Button variant="outline" size="icon" aria-label="System message" onClick={() => setOpen(!open)}>
              {open ? <ChevronUp className="h-4 w-4" /> : <ChevronDown className="h-4 w-4" />}
            </Button>
            <Button variant="outline" onClick={onShowArchive}>
              <Archive className="h-4 w-4" />
              Open Archive
            </Button>
          </div>
        </div>
        <AnimatePresence initial={false}>
          {open && (
            <motion.div
              initial={{ height: 0, opacity: 0 }}
              animate={{ height: "auto", opacity: 1 }}
              exit={{ height: 0, opacity: 0 }}
              transition={{ duration: 0.3 }}
              className="overflow-hidden"
            >
              <div className="glass mt-3 whitespace-pre-wrap rounded-md p-3 text-sm">{systemMessage}</div>
            </motion.div>
          )}
        </AnimatePresence>
      </div>
    </div>
  );
}
