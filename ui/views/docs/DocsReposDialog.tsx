import { CircleAlert, GitBranch, LoaderCircle } from "lucide-react";
import { useState, type InputHTMLAttributes } from "react";
import { toast } from "sonner";
import { dataActions } from "../../data/dataActions";
import { dataSelectors } from "../../data/dataStore";
import { validateDocsRepoUrl } from "../../data/docsRepoActions";
import { Button } from "../kit/Button";
import { Dialog, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../kit/Dialog";
import { Input, Label } from "../kit/Input";
import { DocsRepoRow } from "./DocsRepoRow";

export interface DocsReposDialogProps {
  isOpen: boolean;
  onClose: () => void;
}

// A label right-aligned in the first of four columns, its input in the rest.
function FieldRow({ id, label, ...input }: { id: string; label: string } & InputHTMLAttributes<HTMLInputElement>) {
  return (
    <div className="grid grid-cols-4 items-center gap-4">
      <Label htmlFor={id} className="text-right">
        {label}
      </Label>
      <Input id={id} className="col-span-3" {...input} />
    </div>
  );
}

// The form keeps its texts while the component stays mounted, also across a
// close and a reopening.
export function DocsReposDialog({ isOpen, onClose }: DocsReposDialogProps) {
  const repos = dataSelectors.useVisibleDocsRepos();
  const [url, setUrl] = useState("");
  const [dir, setDir] = useState("");
  const [adding, setAdding] = useState(false);
  const [formError, setFormError] = useState<string | null>(null);

  // The dialog does not wait for indexing: the row shows at once and its
  // badge follows the host's answer.
  const add = async () => {
    setFormError(null);
    const trimmedUrl = url.trim();
    const trimmedDir = dir.trim();
    if (trimmedDir === "" || trimmedUrl === "") {
      setFormError("Both Name and URL are required.");
      return;
    }
    setAdding(true);
    try {
      // The first check sees the URL as typed; the stored one is trimmed.
      const validation = await validateDocsRepoUrl(url);
      if (!validation.isValid) {
        setFormError(validation.error || "Invalid repository URL.");
        return;
      }
      try {
        await dataActions.addDocsRepo(trimmedUrl, trimmedDir);
        setUrl("");
        setDir("");
        toast.success(`Repository "${trimmedDir}" added. Indexing...`);
      } catch (error) {
        console.error("Failed to add repository:", error);
        toast.error("Failed to add repository.");
        setFormError("An unexpected error occurred.");
      }
    } finally {
      setAdding(false);
    }
  };

  return (
    <Dialog open={isOpen} onClose={onClose} className="flex max-w-2xl flex-col overflow-hidden">
      <DialogHeader>
        <DialogTitle>Manage Documentation Repositories</DialogTitle>
        <DialogDescription>
          Add Git repositories containing MD or MDX documentation files. These will be indexed for AI search.
        </DialogDescription>
      </DialogHeader>
      <form
        className="grid grid-cols-1 gap-4"
        onSubmit={(event) => {
          event.preventDefault();
          void add();
        }}
      >
        <FieldRow
          id="repo-url"
          label="Git URL"
          placeholder="https://github.com/withastro/docs.git"
          value={url}
          disabled={adding}
          onChange={(event) => setUrl(event.target.value)}
        />
        <FieldRow
          id="repo-name"
          label="Directory"
          placeholder="src/content/docs"
          value={dir}
          disabled={adding}
          onChange={(event) => setDir(event.target.value)}
        />
        {/* The host's refusal quotes the URL in full: a few lines at most, then it scrolls, so that it cannot push the buttons out of the dialog. */}
        {formError && (
          <div className="flex max-h-20 items-start gap-2 overflow-y-auto text-sm text-destructive wrap-anywhere dark:text-red-400">
            <CircleAlert className="mt-0.5 h-4 w-4 shrink-0" />
            {formError}
          </div>
        )}
        <Button type="submit" className="justify-self-end" disabled={adding || url === "" || dir === ""}>
          {adding ? (
            <>
              <LoaderCircle className="h-4 w-4 animate-spin" />
              Adding...
            </>
          ) : (
            <>
              <GitBranch className="h-4 w-4" />
              Add Repository
            </>
          )}
        </Button>
      </form>
      <h3 className="font-medium">Added Repositories</h3>
      {/* Scrolls: rows past the dialog's height keep their delete buttons within reach. */}
      <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto">
        {repos.length === 0 ? (
          <p className="text-sm text-muted-foreground">No repositories added yet.</p>
        ) : (
          repos.map((repo) => <DocsRepoRow key={repo.id} repo={repo} />)
        )}
      </div>
      <DialogFooter>
        <Button variant="outline" onClick={onClose}>
          Close
        </Button>
      </DialogFooter>
    </Dialog>
  );
}
