// Examples allowed to differ from the reference rendering, each with the
// reason: a deliberate choice of kiv's Markdown dialect.
export const allowed = {
  commonmark: new Map([]),
  gfm: new Map([]),
};
