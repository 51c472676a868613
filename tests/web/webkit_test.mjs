// The browser journeys (journeys.mjs) played in webkit; engines.mjs says how it is driven.
import { playJourneys } from './journeys.mjs';

playJourneys('webkit');
