// Examples allowed to differ from the reference rendering, each with the
// reason: a deliberate choice of kiv's Markdown dialect.
const www = 'a bare www. link gets https://, not http://';
const email = 'bare e-mail addresses are not linked';
const xmpp = 'xmpp: is not a bare-link prefix of the dialect (bare e-mail addresses are not linked)';

export const allowed = {
  commonmark: new Map([]),
  gfm: new Map([
    [202, 'a table ends at the first line without |'],
    [493, '~~~x~~~ is struck through'],
    [622, www], [623, www], [624, www], [625, www], [626, www], [627, www], [628, www],
    [630, email], [631, email], [632, email],
    [633, xmpp], [634, xmpp], [635, xmpp],
    [657, 'raw HTML passes through unfiltered when raw HTML is allowed (no tag filter)'],
  ]),
};
