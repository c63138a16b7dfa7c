// The sign-in view's form state: one record for the four modes (password, code, register, reset),
// the status line and the running request. The view draws it; the actions change it.

export type AuthMode = 'password' | 'code' | 'register' | 'reset';

export interface AuthForm {
  mode: AuthMode;
  account: string;
  password: string;
  code: string;
  rememberPassword: boolean;
  autoLogin: boolean;
  agreed: boolean;
  nickname: string;
  regAccount: string;
  regPassword: string;
  regConfirm: string;
  regCode: string;
  resetAccount: string;
  question: string;
  answer: string;
  newPassword: string;
  newConfirm: string;
  status: string;
  statusError: boolean;
  busy: boolean;
  pickerOpen: boolean;
}

export function emptyForm(agreed: boolean): AuthForm {
  return {
    mode: 'password', account: '', password: '', code: '', rememberPassword: false, autoLogin: false, agreed,
    nickname: '', regAccount: '', regPassword: '', regConfirm: '', regCode: '',
    resetAccount: '', question: '', answer: '', newPassword: '', newConfirm: '',
    status: '', statusError: false, busy: false, pickerOpen: false,
  };
}

export const MODE_TITLES: Record<AuthMode, string> = { password: '登入', code: '登入', register: '注册', reset: '找回密码' };

export const MODE_DESCRIPTIONS: Record<AuthMode, string> = {
  password: '使用邮箱、用户名或手机号与密码登入',
  code: '使用邮箱或手机验证码登入',
  register: '使用邮箱或手机号注册并设置登录密码',
  reset: '回答密保问题后可设置新密码',
};
