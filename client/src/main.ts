// Entry of the page application: styles, feature registrations, then the shell's start-up.
import './styles/index.css';
import { installFeatures } from './features';
import { bootApplication } from './core/shell/boot';

installFeatures();
void bootApplication();
