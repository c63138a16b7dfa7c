// Entry of the page application: styles, then the shell's start-up.
import './styles/index.css';
import { bootApplication } from './core/shell/boot';

void bootApplication();
