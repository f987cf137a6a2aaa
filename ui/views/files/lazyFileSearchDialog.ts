// The file search is a chunk of its own, fetched when it first opens. It sits
// beside the dialog rather than among the other lazy views, since the Edit
// Chat dialog, itself one of those, opens it.
import { lazyView } from "../kit/lazyView";

export const FileSearchDialog = lazyView(
  () => import("./FileSearchDialog").then((module) => module.FileSearchDialog),
  { neededWhen: (props) => props.isOpen },
);
