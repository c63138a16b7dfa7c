// Types of the punycode package (RFC 3492 codec) for the parts the client uses.
declare module 'punycode' {
  export function toUnicode(domain: string): string;
  export function toASCII(domain: string): string;
}
