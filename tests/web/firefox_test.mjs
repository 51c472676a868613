// The browser journeys (journeys.mjs) played in firefox; engines.mjs says how it is driven.
import { playJourneys } from './journeys.mjs';

playJourneys('firefox');
