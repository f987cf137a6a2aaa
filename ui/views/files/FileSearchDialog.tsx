// "Attach File": finds files of a chat's project folder by a text contained in
// their relative path and hands the picked row to the caller.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { dataActions } from "../../data/dataActions";
import type { ProjectDirFile } from "../../data/records";
import { Input } from "../kit/Input";
import { cn } from "../kit/cn";
import { isComposing } from "../kit/keys";
import { debounce } from "../../engine/rateLimit";
import {
  AnimatedModal,
  AnimatedModalContent,
  AnimatedModalDescription,
  AnimatedModalHeader,
  AnimatedModalTitle,
} from "./AnimatedModal";

const SEARCH_DELAY_MS = 50;
const FOCUS_DELAY_MS = 100;
const NONE = -1;

export function searchFiles(projectDirId: string, query: string): Promise<ProjectDirFile[]> {
  if (query === "") return Promise.resolve([]);
  return dataActions.searchByQuery(projectDirId, query);
}

// The selection after one navigation key, over `count` results; NONE stands
// for the search field.
type Step = "down" | "up" | "tab" | "shiftTab";

function nextSelection(step: Step, selected: number, count: number): number {
  switch (step) {
    case "down":
      return selected + 1 >= count ? 0 : selected + 1;
    case "up":
      return selected <= 0 ? count - 1 : selected - 1;
    case "tab":
      return selected + 1 >= count ? NONE : selected + 1;
    case "shiftTab":
      return selected === NONE ? count - 1 : selected - 1;
  }
}

export interface FileSearchDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onFileSelect: (file: ProjectDirFile) => void;
  projectDirId: string;
}

// The answer of one search, kept with the folder and the text it answers, so
// that a list can never be taken for the answer to another query.
interface Answer {
  projectDirId: string;
  query: string;
  files: ProjectDirFile[];
}

const emptyAnswer = (projectDirId: string): Answer => ({ projectDirId, query: "", files: [] });

export function FileSearchDialog({ isOpen, onClose, onFileSelect, projectDirId }: FileSearchDialogProps) {
  const [query, setQuery] = useState("");
  const [selectedIndex, setSelectedIndex] = useState(NONE);
  const [answer, setAnswer] = useState<Answer>(() => emptyAnswer(projectDirId));
  // Enter pressed while the query's search is still to answer: the pick
  // waits for that answer instead of taking an older list.
  const [pickOnAnswer, setPickOnAnswer] = useState(false);
  const mounted = useRef(true);
  const field = useRef<HTMLInputElement>(null);
  const asked = useRef({ projectDirId, query });

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Only the answer to the query as it stands is kept: one to an older query,
  // whenever it arrives, would show and pick files the text no longer asks for.
  const search = useMemo(
    () =>
      debounce(async (text: string) => {
        if (!mounted.current) return;
        let files: ProjectDirFile[];
        try {
          files = await searchFiles(projectDirId, text);
        } catch (error) {
          console.error("Error searching files:", error);
          files = [];
        }
        const current = asked.current;
        if (mounted.current && current.projectDirId === projectDirId && current.query === text) {
          setAnswer({ projectDirId, query: text, files });
        }
      }, SEARCH_DELAY_MS),
    [projectDirId],
  );
  useEffect(() => () => search.cancel(), [search]);

  useEffect(() => {
    setSelectedIndex(NONE);
    setPickOnAnswer(false);
    asked.current = { projectDirId, query };
    search(query);
  }, [query, search, projectDirId]);

  useEffect(() => {
    if (!isOpen) {
      search.cancel();
      return;
    }
    setQuery("");
    setSelectedIndex(NONE);
    setAnswer(emptyAnswer(projectDirId));
    const timer = setTimeout(() => field.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
    // Only opening and closing reset the search; a new folder only gets a
    // fresh debounce.
  }, [isOpen]);

  const answered = answer.projectDirId === projectDirId && answer.query === query;
  const loading = !answered && query !== "";
  const results = answered ? answer.files : [];

  useEffect(() => {
    if (selectedIndex < 0) return;
    document.getElementById(`file-option-${selectedIndex}`)?.scrollIntoView({ block: "nearest" });
  }, [selectedIndex]);

  const pick = (index: number) => {
    if (index < 0 || index >= results.length) return;
    onFileSelect(results[index]);
    setQuery("");
    setSelectedIndex(NONE);
    onClose();
  };

  useEffect(() => {
    if (!pickOnAnswer || loading) return;
    setPickOnAnswer(false);
    pick(0);
    // The pick runs once, on the render that brings the answer.
  }, [pickOnAnswer, loading]);

  const select = (index: number) => {
    setSelectedIndex(index);
    if (index === NONE) field.current?.focus();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (isComposing(event)) return;
    const count = results.length;
    switch (event.key) {
      case "ArrowDown":
      case "ArrowUp":
        event.preventDefault();
        if (count > 0) setSelectedIndex(nextSelection(event.key === "ArrowDown" ? "down" : "up", selectedIndex, count));
        break;
      case "Tab":
        if (count === 0) return;
        event.preventDefault();
        select(nextSelection(event.shiftKey ? "shiftTab" : "tab", selectedIndex, count));
        break;
      case "Enter":
        event.preventDefault();
        if (loading) setPickOnAnswer(true);
        else pick(selectedIndex === NONE && count > 0 ? 0 : selectedIndex);
        break;
      case "Escape":
        event.preventDefault();
        onClose();
        break;
    }
  };

  return (
    <AnimatedModal open={isOpen} onOpenChange={(open) => !open && onClose()} className="sm:max-w-[425px]">
      <AnimatedModalHeader>
        <AnimatedModalTitle>Attach File</AnimatedModalTitle>
        <AnimatedModalDescription>Use ↑↓ or Tab to navigate, Enter to select, Esc to close.</AnimatedModalDescription>
      </AnimatedModalHeader>
      <AnimatedModalContent onKeyDown={onKeyDown} className="flex flex-col gap-4 px-6 py-4">
        <Input
          ref={field}
          id="file-search"
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          placeholder="Search files (e.g., index.tsx)"
          aria-label="Search for files to attach"
          aria-autocomplete="list"
          aria-controls="file-listbox"
          aria-activedescendant={selectedIndex >= 0 ? `file-option-${selectedIndex}` : undefined}
        />
        {loading && <div className="text-center text-sm">Loading...</div>}
        {!loading && results.length > 0 && (
          <ul id="file-listbox" role="listbox" aria-label="Matching files" className="max-h-60 overflow-y-auto rounded-md border">
            {results.map((file, index) => (
              <li
                key={file.id}
                id={`file-option-${index}`}
                role="option"
                aria-selected={index === selectedIndex}
                className={cn("cursor-pointer px-3 py-2", index === selectedIndex && "bg-accent")}
                onMouseEnter={() => setSelectedIndex(index)}
                onClick={() => pick(index)}
              >
                <div className="truncate font-medium">{file.name}</div>
                <div className="truncate text-xs text-muted-foreground">{file.path}</div>
              </li>
            ))}
          </ul>
        )}
        {!loading && results.length === 0 && query !== "" && (
          <div className="text-center text-sm">No files found.</div>
        )}
      </AnimatedModalContent>
    </AnimatedModal>
  );
}
