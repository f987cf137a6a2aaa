import { describe, expect, test } from "vitest";
import { docsToolName, repoFullNameFromUrl, repoNameFromUrl, repoOwnerFromUrl } from "./repoNames";

describe("repository names cut from the URL text", () => {
  test.each([
    ["https://github.com/acme/widgets.git", "widgets", "acme", "acme/widgets"],
    ["https://gitlab.com/team/handbook", "handbook", "team", "team/handbook"],
    // scp-like: one "/" only, so the owner runs from the user to the owner.
    ["git@github.com:acme/widgets.git", "widgets", "git@github.com:acme", "git@github.com:acme/widgets"],
    ["https://example.com/acme/widgets/", "", "widgets", "widgets/"],
    ["https://example.com/acme/docs.git.git", "docs.git", "acme", "acme/docs.git"],
    ["https://example.com/acme/.git", "", "acme", "acme/"],
    ["widgets.git", "widgets", "", "/widgets"],
  ])("%s gives name %j, owner %j and full name %j", (url, name, owner, fullName) => {
    expect(repoNameFromUrl(url)).toBe(name);
    expect(repoOwnerFromUrl(url)).toBe(owner);
    expect(repoFullNameFromUrl(url)).toBe(fullName);
  });

  test("the tool name holds the id with every hyphen as an underscore", () => {
    expect(docsToolName({ id: "0195e826-98e2-7e9f-9056-1f0ae8fae4aa" })).toBe(
      "search_docs_0195e826_98e2_7e9f_9056_1f0ae8fae4aa",
    );
  });
});
