// Renames a project. Mounted while its flag is set; the name follows the
// stored one whenever the projects change while it is open.
import { useEffect, useState } from "react";
import { dataActions } from "../../data/dataActions";
import { useDataStore } from "../../data/dataStore";
import { logger } from "../../data/logger";
import { uiActions, useUiStore } from "../../data/uiStore";
import { Dialog, DialogDescription, DialogForm, DialogHeader, DialogTitle } from "../kit/Dialog";
import { Input, Label } from "../kit/Input";
import { SaveChangesFooter } from "./SaveChangesFooter";

export function EditProjectDialog({ isOpen }: { isOpen: boolean }) {
  const projectId = useUiStore((state) => state.editProjectId);
  const projects = useDataStore((state) => state.projects);
  const [name, setName] = useState("");

  useEffect(() => {
    const project = projectId ? projects[projectId] : undefined;
    if (isOpen && project) setName(project.name);
  }, [isOpen, projectId, projects]);

  const close = () => {
    uiActions.setEditProjectModal(false);
    setName("");
  };

  const trimmed = name.trim();
  const save = async () => {
    if (!projectId || trimmed === "") return;
    try {
      await dataActions.updateProject(projectId, trimmed, projects[projectId]?.star ?? false);
      close();
    } catch (error) {
      logger.error("Error updating project:", error);
    }
  };

  return (
    <Dialog open={isOpen} onClose={close} className="max-w-[400px]">
      <DialogHeader>
        <DialogTitle className="text-lg">Edit Project</DialogTitle>
        <DialogDescription>Update your project information</DialogDescription>
      </DialogHeader>
      <DialogForm onSubmit={() => void save()}>
        <div className="grid grid-cols-1 gap-2">
          <Label htmlFor="project-name">Project Name</Label>
          <Input
            id="project-name"
            value={name}
            placeholder="Enter project name"
            onChange={(event) => setName(event.target.value)}
          />
        </div>
        <SaveChangesFooter onCancel={close} canSave={trimmed !== ""} />
      </DialogForm>
    </Dialog>
  );
}
