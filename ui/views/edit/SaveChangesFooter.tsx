// The footer both edit dialogs end with: "Cancel" closes without storing, and
// "Save changes" submits the dialog's form, so Enter in a field saves as well.
import { Button } from "../kit/Button";
import { DialogFooter } from "../kit/Dialog";

export function SaveChangesFooter({ onCancel, canSave }: { onCancel: () => void; canSave: boolean }) {
  return (
    <DialogFooter>
      <Button variant="outline" onClick={onCancel}>
        Cancel
      </Button>
      <Button type="submit" disabled={!canSave}>
        Save changes
      </Button>
    </DialogFooter>
  );
}
