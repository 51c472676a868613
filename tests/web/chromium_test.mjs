// The browser journeys (journeys.mjs) played in chromium; engines.mjs says how it is driven.
import { playJourneys } from './journeys.mjs';

playJourneys('chromium');
